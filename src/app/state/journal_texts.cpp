/*
 * Maps journal operations and states to fixed names that match their enumerator names.
 */
#include "app/state/journal_texts.hpp"

namespace kdx {

std::string_view journal_operation_text(JournalOperation operation) {
  switch (operation) {
    case JournalOperation::Install: return "Install";
    case JournalOperation::Update: return "Update";
    case JournalOperation::Remove: return "Remove";
  }
  // An enumeration value outside the listed cases falls through the switch and yields an empty
  // text.
  return {};
}

std::string_view journal_state_text(JournalState state) {
  switch (state) {
    case JournalState::Preparing: return "Preparing";
    case JournalState::StagingFiles: return "StagingFiles";
    case JournalState::SwappingFiles: return "SwappingFiles";
    case JournalState::RebuildingRegistry: return "RebuildingRegistry";
    case JournalState::SwappingRegistry: return "SwappingRegistry";
    case JournalState::Committed: return "Committed";
    case JournalState::RollingBack: return "RollingBack";
  }
  // The same empty fallback covers an unlisted state, and the returned views point at string
  // literals, so they stay valid.
  return {};
}

}  // namespace kdx

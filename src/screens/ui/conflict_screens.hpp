#pragma once
// The screens that ask about files in ~mods the program did not put there, or about an interrupted
// transaction: the legacy conflict, the journal recovery and the foreign-registries prompt.

#include <string_view>

#include "app/state/manager_app.hpp"

namespace kdx {

// The legacy-conflict card's content; its buttons act on the application by themselves.
void draw_legacy_conflict(const Screen::LegacyConflict& conflict, ManagerApp& app);

// The journal-recovery card's content; ROLL BACK TO CLEAN STATE and RECHECK act by themselves.
void draw_journal_recovery(const Screen::JournalRecovery& recovery, ManagerApp& app);

// What the user chose in the foreign-registries prompt this frame.
struct ForeignPromptChoice {
  bool include = false;
  bool park = false;
  bool cancel = false;
};

// The prompt's content: the question about `joined_stems` and its three buttons.
void draw_foreign_registries_dialog(std::string_view joined_stems, ForeignPromptChoice& choice);

// Applies the first choice made (include, park, cancel). Include and park wait while a job runs;
// a park that fails closes the prompt with a notice and goes no further.
void apply_foreign_prompt_choice(ManagerApp& app, const ForeignPromptChoice& choice);

}  // namespace kdx

#include "app/jobs/workers.hpp"

#include "app/damaged_records.hpp"
#include "app/jobs/job_outcomes.hpp"
#include "app/jobs/working_texts.hpp"
#include "core/manager/stage_operations.hpp"

namespace kdx {

// A send that finds the receiving end gone (the window closed) fails quietly; the operation has
// run to its end either way. The sending end closes when the input goes, also while unwinding.

void install_job(InstallJobInput input) {
  input.sender.send(JobMessage::Progress{install_worker_progress(input.title, input.steps)});
  // The install would stop at the damaged record; the player learns which file it is.
  if (auto refusal = damaged_records_refusal(input.manager)) {
    input.sender.send(JobMessage::Finished{JobOutcome::Failed{std::move(*refusal)}});
    return;
  }
  auto installed = install_or_update_stage(input.manager, input.pack_path, input.included_foreign_stems, input.services);
  input.sender.send(JobMessage::Finished{
      installed ? installed_outcome(*installed, input.acr_daily_present)
                : install_failed_outcome(installed.error(), input.pack_path, input.stage_name, input.rally_name)});
}

void remove_job(RemoveJobInput input) {
  auto removed = remove_stage(input.manager, input.stage_id, input.included_foreign_stems, input.services);
  input.sender.send(JobMessage::Finished{removal_outcome(removed, std::move(input.stage_name))});
}

void rebuild_registry_job(RebuildJobInput input) {
  auto rebuilt = rebuild_merged_registry(input.manager, input.included_foreign_stems, input.services);
  input.sender.send(JobMessage::Finished{rebuild_outcome(rebuilt)});
}

}  // namespace kdx

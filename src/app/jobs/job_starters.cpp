#include "app/jobs/workers.hpp"
#include "app/jobs/working_texts.hpp"
#include "app/state/manager_app.hpp"
#include "app/state/selections.hpp"

namespace kdx {

namespace {

// An install of a pack that is neither official nor catalog-verified needs the user's consent; the
// footer asks for it, and the starter holds to it as well.
bool consent_missing(const ActionPlan& plan) {
  return plan.operation != JournalOperation::Remove && !signature_status_is_verified(plan.signature_status) &&
         !plan.unverified_consent;
}

// Opens the job channel, puts up the Working screen and starts `worker` with the sending end. A
// thread the system will not start ends the job before it began: the stage list says why.
template <typename Input>
void launch(ManagerApp& app, WorkingProgress working, void (*worker)(Input), Input input,
                   Receiver<JobMessage> receiver) {
  app.operation_rx = std::move(receiver);
  app.state.screen = Screen::Working{std::move(working)};
  auto started = app.launch_job(shareable_work([worker, input = std::move(input)]() mutable { worker(std::move(input)); }));
  if (started) return;
  app.operation_rx.reset();
  app.refresh();
  app.state.status_notice = std::string(kThreadStartFailed);
}

}  // namespace

void ManagerApp::start_operation(ActionPlan plan) {
  if (job_running() || !state.game_root || consent_missing(plan)) return;
  auto manager = install_manager();
  if (!manager) return;
  const std::vector<std::string> stems = settings.included_foreign_stems;
  if (plan.operation == JournalOperation::Remove) {
    auto channel = make_channel<JobMessage>(repaint_waker);
    RemoveJobInput input{std::move(channel.sender), *manager, services.install, plan.stage_id, stems, plan.stage_name};
    return launch(*this, removal_progress(plan.stage_name), remove_job, std::move(input), std::move(channel.receiver));
  }
  auto undecided = collect_undecided_foreign_items(state.foreign_items);
  if (!undecided.empty()) {
    state.foreign_prompt = ForeignPrompt{std::move(undecided), plan.pack_path};
    state.screen = Screen::Stages{};
    return;
  }
  if (!plan.pack_path) return;
  auto channel = make_channel<JobMessage>(repaint_waker);
  WorkingProgress working = install_start_progress(plan.stage_name);
  InstallJobInput input{std::move(channel.sender), *manager,       services.install, working.title,
                        working.steps,             *plan.pack_path, stems,            plan.stage_name,
                        plan.rally_name,           state.acr_daily_notice.has_value()};
  launch(*this, std::move(working), install_job, std::move(input), std::move(channel.receiver));
}

void ManagerApp::start_registry_rebuild() {
  if (job_running() || !state.game_root) return;
  auto manager = install_manager();
  if (!manager) return;
  auto channel = make_channel<JobMessage>(repaint_waker);
  RebuildJobInput input{std::move(channel.sender), *manager, services.install, settings.included_foreign_stems};
  launch(*this, registry_rebuild_progress(), rebuild_registry_job, std::move(input), std::move(channel.receiver));
}

}  // namespace kdx

#pragma once
// The bodies of the three jobs that change the game folder. Each runs on a thread of its own, owns
// its input outright (copies of everything it needs), calls one installation-manager operation and
// reports only through its sending end: at most one progress message, then exactly one final
// outcome, then the end of the channel.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/channel.hpp"
#include "app/state/records.hpp"
#include "core/manager/install_manager.hpp"
#include "core/manager/install_services.hpp"

namespace kdx {

struct InstallJobInput {
  Sender<JobMessage> sender;
  InstallManager manager;  // the running check is on
  InstallServices services;
  std::string title;                 // of the Working screen
  std::array<std::string, 3> steps;  // of the Working screen
  std::filesystem::path pack_path;
  std::vector<std::string> included_foreign_stems;
  std::string stage_name;  // of the plan
  std::string rally_name;  // of the plan
  bool acr_daily_present = false;  // the state showed the ACR Daily notice when the job started
};

struct RemoveJobInput {
  Sender<JobMessage> sender;
  InstallManager manager;
  InstallServices services;
  std::string stage_id;
  std::vector<std::string> included_foreign_stems;
  std::string stage_name;  // as shown, not upper-cased
};

struct RebuildJobInput {
  Sender<JobMessage> sender;
  InstallManager manager;
  InstallServices services;
  std::vector<std::string> included_foreign_stems;
};

void install_job(InstallJobInput input);
void remove_job(RemoveJobInput input);
void rebuild_registry_job(RebuildJobInput input);

}  // namespace kdx

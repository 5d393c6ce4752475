/*
 * Looks up the data folder through every variable of this environment.
 */
#include "platform/data_dir.hpp"

namespace kdx {

std::filesystem::path app_data_dir() { return app_data_dir_from(environment_variable); }

}  // namespace kdx

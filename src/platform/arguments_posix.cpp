/*
 * Hands back the C runtime's arguments as they stand, program path first.
 */
#include "platform/arguments.hpp"

namespace kdx {

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace kdx

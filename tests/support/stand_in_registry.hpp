#pragma once

#include "core/manager/install_services.hpp"

namespace kdx::test {

// A container builder that stands in for the registry engine: it writes the three container files
// into the staging folder, each holding "stages: <ids>; foreign: <stems>" for what it was asked to
// merge.
ContainerBuilder stand_in_container_builder();

}  // namespace kdx::test

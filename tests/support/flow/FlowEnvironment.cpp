/*
 * Static initialisation hands googletest, which then owns it, the shared test environment.
 */
#include "support/engine/PoolAndServicesEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_flowEnvironment =
    ::testing::AddGlobalTestEnvironment(new quill::test::PoolAndServicesEnvironment);

} // namespace

// Placeholder connection steps until the real links are built: each attempt
// fails with a plain message, so the worker shows it as a failed connection.
#include "cat/links.h"

namespace cat {
namespace {
Connection not_yet() { return std::unexpected(std::string("collegamento non ancora disponibile")); }
}  // namespace

Connection hrd::connect(const CatConfig&) { return not_yet(); }
Connection dxlab::connect(const CatConfig&) { return not_yet(); }
Connection flrig::connect(const CatConfig&) { return not_yet(); }
omnirig::Bridge omnirig::default_bridge() { return {}; }
Connection omnirig::connect(int, const Bridge&) { return not_yet(); }

}  // namespace cat

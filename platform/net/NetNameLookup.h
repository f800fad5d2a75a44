#pragma once

#include <netdb.h>

namespace plat {

// The system's name lookup, in getaddrinfo's shape. NetResolveHost runs it on a thread
// of its own and waits for it no longer than its time-out, since a lookup may wait on a
// name server for as long as the system's resolver is set up to.
using NetNameLookup = int (*)(const char* node, const char* service, const addrinfo* hints,
                              addrinfo** result);

// Puts another lookup in the system's place (a test's slow or silent one); null puts the
// system's back. What it returns is freed with freeaddrinfo. A lookup running when this
// is called finishes with the one it started with.
void SetNetNameLookup(NetNameLookup lookup);

} // namespace plat

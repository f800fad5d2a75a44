#pragma once

#include <mutex>

namespace plat::detail {

// What a graph and the control interfaces taken from it share. Each interface holds it,
// so they may be released in any order.
struct VideoGraphState {
  std::mutex mutex;
  bool rendered = false; // a file's streams are in the graph
  bool running = false;
};

} // namespace plat::detail

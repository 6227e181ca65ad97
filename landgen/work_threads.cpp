#include "work_threads.h"

#include <exception>
#include <thread>
#include <vector>

unsigned RunOnThreads(unsigned threads, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  try {
    if (threads > 1) helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
  } catch (const std::exception&) {
    // No memory for a thread or its stack, or a limit on threads: fewer helpers.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return static_cast<unsigned>(helpers.size()) + 1;
}

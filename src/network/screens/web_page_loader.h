// The web view's page loader in the app: pages come over http or https (network/page_fetch.h)
// under the process's certificate policy.
#pragma once

#include <atomic>
#include <functional>

namespace velk {

// Installs the loader: each load runs on a worker thread of its own, which also reads the page's
// links (within the limits of pageLinks: a hostile page costs the worker, never the main loop),
// and its outcome (a page with its links, an error, or a redirect for the web view to decide
// about) is handed to the web view on the main loop.
void installWebPageLoader();

// The loads (and other workers started below) that have not ended yet.
int webPageLoadsInFlight();

// Runs `work` on a worker thread of its own, counted with the page loads: at exit the workers are
// told to stop (the flag `work` is given turns true) and waited for a little, so that none posts
// to a main loop that is being destroyed. `work` checks the flag before posting its outcome.
void runOnPageWorker(std::function<void(const std::atomic<bool>& stopping)> work);

}  // namespace velk

// The web view's page loader in the app: pages come over http or https (network/page_fetch.h)
// under the process's certificate policy.
#pragma once

namespace velk {

// Installs the loader: each load runs on a worker thread of its own, which also reads the page's
// links (within the limits of pageLinks: a hostile page costs the worker, never the main loop),
// and its outcome (a page with its links, an error, or a redirect for the web view to decide
// about) is handed to the web view on the main loop.
void installWebPageLoader();

// The loads whose worker has not ended yet.
int webPageLoadsInFlight();

}  // namespace velk

// The web view's page loader in the app: pages come over http or https (network/page_fetch.h)
// under the process's certificate policy.
#pragma once

namespace velk {

// Installs the loader: each load runs on a worker thread of its own and its outcome (a page, an
// error, or a redirect for the web view to decide about) is handed to the web view on the main
// loop.
void installWebPageLoader();

}  // namespace velk

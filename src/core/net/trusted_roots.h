#pragma once
// The roots every HTTP client trusts: with a trusted root of the deployment's own, the clients
// list the system's roots beside it, and reading them all takes ~150 ms.

namespace http {

// Starts reading those roots on a worker, once per process, so that the window's first frames do
// not wait for them; a request made before the worker is done waits for it, with the event loop
// turning.
void preloadTrustedRoots();

}  // namespace http

#pragma once
// Shared by the network tests: running a coroutine to its end, and a deployment pointing at TLS
// fakes on loopback with the host double answering the application's channels.
#include <qcoro/qcorotask.h>
#include <QString>
#include <QtTest>
#include <exception>
#include <memory>
#include <optional>

#include "fake_host.h"
#include "fake_server.h"
#include "test_await.h"

namespace nettest {

using test::await;

// The error the task ended with, which must be of type E. The bound is generous: the task ends by
// itself (its own clocks), and a loaded machine must not turn that into a different failure.
template <typename E, typename T>
E failure(QCoro::Task<T> task) {
  try {
    await(std::move(task), 60000);
  } catch (const E& error) {
    return error;
  }
  throw std::runtime_error("the task did not fail as expected");
}

// A site and a service fake, the host double, and the deployment pointing at them.
struct NetFixture {
  NetFixture();
  ~NetFixture();
  FakeServer site;
  FakeServer service;
  test::FakeHost host;
};

// A root file of a CA that issued none of the fakes' certificates (one of the system's own roots),
// or empty where the system has none.
QString strangerRootFile();

}  // namespace nettest

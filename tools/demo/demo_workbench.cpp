#include "demo_workbench.h"

#include "fake_service_workbench.h"

void serveDemoWorkbench(FakeServer& service) {
  static FakeWorkbenchService workbench(service);  // lives as long as the demo server
}

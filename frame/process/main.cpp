// The process entry: start-up, the driver's body once, the normal end.
#include "interface_test.hpp"
#include "process/RunLifecycle.hpp"

int main(int argc, char** argv) {
  startRun(argc, argv);
  interface_test();
  return finishRun();
}

// app_entry.cpp -- the program's entry point.

#include <memory>

#include "app/app_local.h"

int main(int argc, char** argv) {
  // SIGTERM and SIGINT end the program down its normal shutdown path, or
  // through the watchdog when a long load keeps that from coming (see
  // platform_stop.h); installed before anything starts the video system.
  platform::InstallStopHandlers();
  platform::KeepHeapMemory();
  // A box of the start-up (a settings file that will not read) comes before
  // the first window.
  platform::UseDesktopBoxes();
  int code;
  {
    // The engine record is built before start-up and torn down after it,
    // owners in reverse order; the log writes its closing line then.
    auto engine = std::make_unique<app::Engine>();
    code = app::WinMain(*engine, argc, argv);
  }
  platform::Shutdown();
  // Asked to end by a signal, the process ends as killed by it (a shell
  // sees 128 + its number), whatever WinMain returned: the engine's own
  // codes (0 at an input script's close, 2 after a failed start script, 1
  // without a start file, -1 for a failed start-up) say how a run ended by
  // itself, and this run did not.
  platform::EndAsSignalled();
  return code;
}

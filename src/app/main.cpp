// Brimvault WorkStation: the desktop host process. Takes no arguments and no configuration.
#include "app/startup.h"
#include "platform/platform.h"

int main() {
  platform::restrictLibraryLoading();
  platform::limitHeapArenas();
  return app::runStartup(embed::uiTree());
}

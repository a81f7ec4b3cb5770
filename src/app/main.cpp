// Brimvault WorkStation: the desktop host process. Takes no arguments and no configuration.
#include "app/startup.h"

int main() { return app::runStartup(embed::uiTree()); }

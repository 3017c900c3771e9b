// rozudorod: the desktop application.
#include "windows/CRozudorodApp.h"

int main(int argc, char** argv) {
  CRozudorodApp app(argc, argv);
  if (!app.InitInstance()) return 1;
  return CRozudorodApp::exec();
}

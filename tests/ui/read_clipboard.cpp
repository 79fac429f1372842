// Prints the X clipboard's text (the CLIPBOARD selection as UTF-8), so that a test on a
// virtual display can read back what a real Ctrl+C copied from a field. Fails when no
// program owns the clipboard or it answers with no text within 5 s. With --clear it
// empties the clipboard instead: it takes the selection and ends, which leaves it without
// an owner, so that a test can wait for a copy to arrive rather than for a time.
//
//   read_clipboard [--clear]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "read_clipboard: cannot open the display\n");
    return 1;
  }
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "SOLAR_IV_CLIPBOARD", False);
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  if (argc > 1 && std::strcmp(argv[1], "--clear") == 0) {
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    const bool owned = XGetSelectionOwner(display, clipboard) == window;
    XCloseDisplay(display);  // the selection goes with the connection
    if (!owned) std::fprintf(stderr, "read_clipboard: could not take the clipboard\n");
    return owned ? 0 : 1;
  }
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  XFlush(display);

  // The owner answers with a SelectionNotify; a bounded wait, so that a test never hangs.
  const int fd = ConnectionNumber(display);
  for (int waited = 0; waited < 50;) {
    if (XPending(display) == 0) {
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(fd, &fds);
      timeval tenth{0, 100000};
      if (select(fd + 1, &fds, nullptr, nullptr, &tenth) == 0) ++waited;
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionNotify) continue;
    if (event.xselection.property == None) break;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &type,
                       &format, &items, &remaining, &data);
    int status = 1;
    if (data != nullptr && format == 8) {
      std::fwrite(data, 1, items, stdout);
      status = 0;
    }
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return status;
  }
  std::fprintf(stderr, "read_clipboard: the clipboard holds no text\n");
  XCloseDisplay(display);
  return 1;
}

// The anchor of bench_window: the plainest GTK 3 window of the main window's size, a title and
// one label, nothing else linked. With --painted-fd N it writes one line to descriptor N once
// its first frame is drawn, then runs until it is ended. Without arguments it only says how to
// call it, so running every benchmark in turn skips it.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_painted_fd = -1;

gboolean OnDraw(GtkWidget*, cairo_t*, gpointer) {
  if (g_painted_fd >= 0) {
    const char line[] = "painted\n";
    [[maybe_unused]] const ssize_t written = write(g_painted_fd, line, sizeof line - 1);
    close(g_painted_fd);
    g_painted_fd = -1;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--painted-fd") != 0) {
    std::printf("bench_plain_gtk_window: the plain GTK window of bench_window (see its source)\n");
    return 0;
  }
  g_painted_fd = std::atoi(argv[2]);
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "plain");
  gtk_window_set_default_size(GTK_WINDOW(window), 1045, 620);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("plain GTK 3 window"));
  g_signal_connect_after(window, "draw", G_CALLBACK(OnDraw), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// The yardstick for the start-up benchmark: an empty gtkmm application window of the same size.
#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>

int main() {
    auto app = Gtk::Application::create("tz.co.quillhaven.BenchBareWindow");
    Gtk::ApplicationWindow* window = nullptr;
    app->signal_activate().connect([&] {
        window = new Gtk::ApplicationWindow();
        window->set_default_size(1280, 820);
        app->add_window(*window);
        window->show();
    });
    const int status = app->run();
    delete window;
    return status;
}

// The floor for a window: a bare Qt window of the player's size, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 750);
    window.show();
    return app.exec();
}

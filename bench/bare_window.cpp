// The floor for a window: a Qt window of the player's size with a label and a button, so that it
// loads the fonts and draws text as every real window does, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Kalla & die Kometen – Nachtflug")));
    layout->addWidget(new QPushButton(QStringLiteral("Senden")));
    window.resize(800, 750);
    window.show();
    return app.exec();
}

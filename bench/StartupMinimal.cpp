// The baseline: the least a Qt Widgets program does to show a window of the editor's size and paint it.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class PlainWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(219, 219, 224));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PlainWindow window;
    window.setWindowTitle("Glimbard");
    window.setFixedSize(936, 739);
    window.show();
    return QApplication::exec();
}

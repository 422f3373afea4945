#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ormivar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ормивар"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    TForm1 Form1;
    TForm2 Form2;
    Form1.show();
    return app.exec();
}

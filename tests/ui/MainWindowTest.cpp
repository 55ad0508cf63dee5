#include <QtTest>

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void placeholder() {}
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"

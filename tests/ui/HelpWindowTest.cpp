#include <QtTest>

class HelpWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void placeholder() {}
};

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"

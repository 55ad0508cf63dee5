#include <QtTest>

class StaffWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void placeholder() {}
};

QTEST_MAIN(StaffWindowTest)
#include "StaffWindowTest.moc"

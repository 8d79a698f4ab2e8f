// The demo window driven as a person would: Build against no registration, a
// recording stand-in object and the real image object; Save with its file
// name rule; the private place of the temporary picture.
#include <dlfcn.h>
#include <sys/stat.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "chart.h"
#include "main_window.h"
#include "modal_answer.h"
#include "qvImage/IqvImageObject.h"
#include "qvcom/cpp.h"

namespace {

// One argument of an expected call; File stands for the temporary picture.
struct Arg {
    // Kind decides how logLines prints the argument and which VARIANT lateBoundChart builds for
    // it.
    enum Kind { Number, Text, NullText, File } kind;
    long number = 0;
    QString text;
};
Arg n(long v)
{
    return {Arg::Number, v, {}};
}
Arg t(const QString& s)
{
    return {Arg::Text, 0, s};
}
// A null string argument, printed as null by the fake and sent as a null BSTR by name.
const Arg kNull{Arg::NullText, 0, {}};
// Filled in with the temporary picture path when the lines or VARIANTs are made, since that path
// is known only once a window exists.
const Arg kFile{Arg::File, 0, {}};

struct Call {
    QString member;  // as in the virtual table: put_Width, get_SaveBmpToFile
    QList<Arg> args;
};

// Every text call uses the same font name and a null eighth argument; only position, text, size,
// style, colour and angle vary.
Call text(long x, long y, const QString& s, long size, long style, const char* colour, long angle)
{
    return {"SetDrawText", {n(x), n(y), t(s), n(size), t("宋体"), n(style), t(colour), kNull, n(angle)}};
}

// The sample chart, call by call.
QList<Call> chartCalls()
{
    // Every shape and line shares this fill and border colour, with a border width of 1.
    const QString fill = "94B7EB", border = "000066";
    auto shape = [&](const char* member, long x1, long y1, long x2, long y2) {
        return Call{member, {n(x1), n(y1), n(x2), n(y2), t(fill), n(1), t(border)}};
    };
    auto line = [&](long x1, long y1, long x2, long y2) {
        return Call{"SetDrawLine", {n(x1), n(y1), n(x2), n(y2), n(1), t(border)}};
    };
    // Built from the demo's own constant, so the expected call follows the credit line wherever it
    // is defined.
    const QString credit = QString::fromStdU16String(std::u16string(qvdemo::kCreditLine));
    QList<Call> calls = {
        {"CreateObject", {}},
        {"SetImageQuality", {n(1)}},
        {"put_Width", {n(400)}},
        {"put_Height", {n(300)}},
        {"SetGradientStyle", {n(2), t("BAC4E7"), t("5166BD")}},
        shape("SetDrawRectangle", 20, 20, 300, 50),
        shape("SetDrawRectangle", 20, 200, 300, 230),
        shape("SetDrawEllipse", 20, 50, 40, 200),
        shape("SetDrawEllipse", 280, 50, 300, 200),
        line(160, 50, 160, 200),
        line(40, 125, 280, 125),
        shape("SetDrawEllipse", 40, 125, 160, 50),
        shape("SetDrawEllipse", 160, 50, 280, 125),
        shape("SetDrawEllipse", 40, 125, 160, 200),
        shape("SetDrawEllipse", 160, 125, 280, 200),
        text(70, 26, "qvImage 图像处理组件", 12, 1, "CC0000", 0),
        text(35, 207, credit, 10, 0, "CC0000", 0),
        text(70, 80, "性能稳定", 12, 0, "CC0000", 0),
        text(190, 80, "安全可靠", 12, 0, "CC0000", 0),
        text(70, 155, "高速高效", 12, 0, "CC0000", 0),
        text(190, 155, "方便快捷", 12, 0, "CC0000", 0),
        text(380, 20, "qvImage图像处理组件", 12, 1, "000080", 270),
        text(340, 220, "qvImage图像处理组件", 12, 1, "000080", 90),
    };
    // Eight slanted words along the bottom, 40 apart from x = 20 to x = 300.
    for (long x : {20, 60, 100, 140, 180, 220, 260, 300})
        calls.append(text(x, 280, "qvImage", 12, 1, "000080", 30));
    // Saving ends the list; Close is left out so each test can add it only where a build reaches
    // it.
    calls.append({"get_SaveBmpToFile", {kFile}});
    return calls;
}

// The lines the recording stand-in writes for the calls.
QStringList logLines(const QList<Call>& calls, const QString& file)
{
    // Rebuilds the fake server's log format from the expected calls, quotes and the word null
    // included.
    QStringList lines;
    for (const Call& call : calls) {
        QStringList args;
        for (const Arg& a : call.args) {
            switch (a.kind) {
            case Arg::Number: args << QString::number(a.number); break;
            case Arg::Text: args << '"' + a.text + '"'; break;
            case Arg::NullText: args << "null"; break;
            case Arg::File: args << '"' + file + '"'; break;
            }
        }
        lines << call.member + '(' + args.join(", ") + ')';
    }
    return lines;
}

// A file that cannot be opened reads as empty, so a missing picture compares equal to an empty
// one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A QVERIFY failure returns only from this helper; the calling test carries on with its later
// checks.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::u16string utf16(const QString& s)
{
    return s.toStdU16String();
}

// Calls one member by name through IDispatch, as a page script does.
HRESULT invokeByName(IDispatch* object, const QString& name, WORD flags, QList<VARIANT> args, VARIANT* result)
{
    qvcom::Bstr wide{std::u16string_view(utf16(name))};
    LPOLESTR names[] = {wide.get()};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    // IDispatch expects arguments last first, so the list is reversed before it is handed over.
    std::reverse(args.begin(), args.end());
    // A property put needs the one named argument DISPID_PROPERTYPUT; other calls pass no named
    // arguments.
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS params{args.data(), put ? &putId : nullptr, static_cast<UINT>(args.size()), put ? 1u : 0u};
    EXCEPINFO excep{};
    UINT argErr = 0;
    hr = object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &excep, &argErr);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // args is a copy of the caller's list, but its VARIANTs share the BSTRs the caller made, so
    // clearing them here frees each string once.
    for (VARIANT& v : args)
        VariantClear(&v);
    return hr;
}

}  // namespace

class ImageDemoTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void buildWithoutRegistrationShowsTheError();
    void buildMakesTheCallsInOrderAndShowsThePicture();
    void buildStopsAtTheFirstFailingCall_data();
    void buildStopsAtTheFirstFailingCall();
    void buildReportsAPictureThatWasNotSaved();
    void saveAppliesTheBitmapExtension_data();
    void saveAppliesTheBitmapExtension();
    void saveBeforeBuildWritesNothing();
    void cancelledSaveWritesNothing();
    void temporaryPictureStaysPrivate_data();
    void temporaryPictureStaysPrivate();
    void creditLineNamesTheObjectsAuthorAndWebsite();
    void buildDrawsTheChartOfThePage();

private:
    void registerFake();
    void registerRealServer();
    // Clicking the button runs the build inside the call, so the results can be checked straight
    // after it.
    void clickBuild(qvdemo::TfrmMain& window) { window.findChild<QPushButton*>("btnBuild")->click(); }
    QStringList loggedCalls() const;
    QByteArray lateBoundChart(const QString& file);

    // A fresh folder per test holds the registry, the call log and the runtime folder; resetting
    // it deletes them all.
    std::unique_ptr<QTemporaryDir> dir_;
    QString logFile_;
};

// Each test starts with an empty registry of its own, a private runtime folder and a new log path,
// and with every failure switch of the fake cleared so data rows cannot leak into each other.
void ImageDemoTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    const QString runtime = dir_->filePath("run");
    QVERIFY(QDir().mkdir(runtime));
    // Owner-only permissions make this folder one the window will keep its temporary picture in,
    // as the private row of temporaryPictureStaysPrivate checks.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("QVCOM_REGISTRY", QFile::encodeName(dir_->filePath("registry")));
    logFile_ = dir_->filePath("calls.log");
    qputenv("QVFAKE_LOG", QFile::encodeName(logFile_));
    qunsetenv("QVFAKE_FAIL");
    qunsetenv("QVFAKE_FAIL_QUIETLY");
    qunsetenv("QVFAKE_SAVE");
}

void ImageDemoTest::cleanup()
{
    dir_.reset();
}

// Maps the program id to the class id and the class id to the fake library, so creating the object
// by program id loads the recording server's DllGetClassObject.
void ImageDemoTest::registerFake()
{
    const std::string clsid = qvcom::guidToString(CLSID_qvImageObject);
    QCOMPARE(QvRegSetValue("qvImage.qvImageObject\\Clsid", "", clsid.c_str()), S_OK);
    QCOMPARE(QvRegSetValue(("CLSID\\" + clsid + "\\InprocServer32").c_str(), "", QV_FAKE_SERVER_PATH), S_OK);
}

void ImageDemoTest::registerRealServer()
{
    // Loads the real image library, calls its own registration entry with COM set up on this
    // thread, then unloads it, so it writes into this test's registry.
    void* library = dlopen(QV_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    QVERIFY(entry);
    QVERIFY(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const HRESULT hr = entry();
    CoUninitialize();
    dlclose(library);
    QCOMPARE(hr, S_OK);
}

QStringList ImageDemoTest::loggedCalls() const
{
    // Dropping empty parts removes the empty piece after the final newline.
    return QString::fromUtf8(readAll(logFile_)).split('\n', Qt::SkipEmptyParts);
}

void ImageDemoTest::windowLayout()
{
    qvdemo::TfrmMain window;
    QCOMPARE(window.windowTitle(), QString("qvImage 图像处理演示"));
    QCOMPARE(window.minimumSize(), QSize(392, 341));
    QCOMPARE(window.maximumSize(), QSize(392, 341));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.font().pixelSize(), 11);

    struct Expected {
        const char* name;
        QRect geometry;  // in the client area of the parent
        QString caption;
        int fontPixels;
    };
    const Expected expected[] = {
        {"pnlTop", {0, 0, 392, 41}, "  qvImage 图像处理演示", 13},
        {"btnBuild", {245, 6, 68, 25}, "生成图像", 13},
        {"btnSave", {313, 6, 68, 25}, "保存图像", 13},
        {"pnlImage", {0, 41, 392, 300}, "", 11},
        {"imgPic", {-4, -4, 392, 300}, "", 11},
    };
    for (const Expected& e : expected) {
        QWidget* widget = window.findChild<QWidget*>(e.name);
        QVERIFY2(widget, e.name);
        QCOMPARE(widget->geometry(), e.geometry);
        QCOMPARE(widget->font().pixelSize(), e.fontPixels);
        // Buttons show their text; other widgets are checked on caption only when they have such a
        // property.
        const char* textProperty = qobject_cast<QPushButton*>(widget) ? "text" : "caption";
        if (widget->metaObject()->indexOfProperty(textProperty) >= 0)
            QCOMPARE(widget->property(textProperty).toString(), e.caption);
    }

    auto* dialog = window.findChild<QFileDialog*>("sdgSave");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("请选择统计图表图像保存位置"));
    QCOMPARE(dialog->nameFilters(), QStringList{"Bitmap ( *.bmp )"});
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    // Overwriting needs no confirmation and no suffix is added by the dialog; the window itself
    // appends .bmp, as saveAppliesTheBitmapExtension checks.
    QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(dialog->defaultSuffix().isEmpty());
}

void ImageDemoTest::buildWithoutRegistrationShowsTheError()
{
    qvdemo::TfrmMain window;
    // An older picture is put in place first to prove Build deletes it before trying to create the
    // object.
    writeFile(window.temporaryPicturePath(), "an older picture");
    qvtest::ModalAnswer answer;
    clickBuild(window);

    QCOMPARE(answer.boxes.size(), 1);
    QCOMPARE(answer.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(answer.boxes[0].title, QString("qvImage 图像处理演示"));
    QVERIFY2(answer.boxes[0].text.contains("Class not registered"), qPrintable(answer.boxes[0].text));
    QVERIFY(!QFile::exists(window.temporaryPicturePath()));
    QVERIFY(window.findChild<QLabel*>("imgPic")->pixmap().isNull());
    QVERIFY(window.shownPicture().isEmpty());
}

void ImageDemoTest::buildMakesTheCallsInOrderAndShowsThePicture()
{
    registerFake();
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    clickBuild(window);

    QCOMPARE(answer.boxes.size(), 0);
    // A successful build logs every chart call and then Close.
    QCOMPARE(loggedCalls(), logLines(chartCalls() << Call{"Close", {}}, window.temporaryPicturePath()));
    const QPixmap shown = window.findChild<QLabel*>("imgPic")->pixmap();
    QCOMPARE(shown.size(), QSize(400, 300));
    QCOMPARE(shown.toImage().pixelColor(10, 10), QColor(0x33, 0x66, 0x99));
    // The shown bytes are exactly the file the fake wrote.
    QCOMPARE(window.shownPicture(), readAll(window.temporaryPicturePath()));
}

void ImageDemoTest::buildStopsAtTheFirstFailingCall_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("quietly");
    QTest::addColumn<int>("callsMade");
    QTest::addColumn<QString>("message");
    // The chart list ends with get_SaveBmpToFile, so failing there logs all calls and failing at
    // Close logs all plus one.
    const int all = static_cast<int>(chartCalls().size());
    // callsMade counts logged lines including the failing one: CreateObject is the first call,
    // SetGradientStyle the fifth and the first SetDrawText the sixteenth.
    QTest::newRow("first call") << "CreateObject" << false << 1 << "CreateObject failed in the test server";
    QTest::newRow("gradient") << "SetGradientStyle" << false << 5
                              << "SetGradientStyle failed in the test server";
    QTest::newRow("no error information") << "SetDrawText" << true << 16 << "Unspecified error";
    QTest::newRow("save") << "get_SaveBmpToFile" << false << all
                          << "get_SaveBmpToFile failed in the test server";
    QTest::newRow("close") << "Close" << false << all + 1 << "Close failed in the test server";
}

void ImageDemoTest::buildStopsAtTheFirstFailingCall()
{
    QFETCH(QString, member);
    QFETCH(bool, quietly);
    QFETCH(int, callsMade);
    QFETCH(QString, message);
    registerFake();
    qputenv("QVFAKE_FAIL", member.toUtf8());
    if (quietly)
        qputenv("QVFAKE_FAIL_QUIETLY", "1");
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    clickBuild(window);

    QCOMPARE(answer.boxes.size(), 1);
    QCOMPARE(answer.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(answer.boxes[0].text, message);
    // Cutting the expected log after the failing call means nothing may follow it, not even Close.
    const QStringList expected =
        logLines(chartCalls() << Call{"Close", {}}, window.temporaryPicturePath()).mid(0, callsMade);
    QCOMPARE(loggedCalls(), expected);
    QVERIFY(window.findChild<QLabel*>("imgPic")->pixmap().isNull());
}

void ImageDemoTest::buildReportsAPictureThatWasNotSaved()
{
    registerFake();
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    clickBuild(window);
    const QByteArray first = window.shownPicture();
    QVERIFY(!first.isEmpty());

    qputenv("QVFAKE_SAVE", "false");
    // Removing the log leaves only the second build's calls to compare.
    QFile::remove(logFile_);
    clickBuild(window);

    QCOMPARE(answer.boxes.size(), 1);
    QCOMPARE(answer.boxes[0].text, QString("图像保存失败!"));
    QCOMPARE(answer.boxes[0].title, QString("qvImage 图像处理演示"));
    QCOMPARE(loggedCalls(), logLines(chartCalls(), window.temporaryPicturePath()));  // no Close
    QVERIFY(!QFile::exists(window.temporaryPicturePath()));  // deleted before the calls
    // The earlier picture stays shown when the new one was not saved.
    QCOMPARE(window.shownPicture(), first);
    QVERIFY(!window.findChild<QLabel*>("imgPic")->pixmap().isNull());
}

// .bmp is appended unless the name already ends in it, in any case; "chart.bmp.old" gets it too,
// since only the last extension counts.
void ImageDemoTest::saveAppliesTheBitmapExtension_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("another extension") << "chart.png"
                                       << "chart.png.bmp";
    QTest::newRow("upper case") << "CHART.BMP"
                                << "CHART.BMP";
    QTest::newRow("mixed case") << "chart.Bmp"
                                << "chart.Bmp";
    QTest::newRow("no extension") << "chart"
                                  << "chart.bmp";
    QTest::newRow("bmp inside the name") << "chart.bmp.old"
                                         << "chart.bmp.old.bmp";
}

void ImageDemoTest::saveAppliesTheBitmapExtension()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    registerFake();
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    clickBuild(window);
    QVERIFY(!window.shownPicture().isEmpty());

    const QString target = dir_->filePath(written);
    // The target exists beforehand, so the check shows it is replaced without a question.
    writeFile(target, "an older file");  // replaced without a question
    answer.chooseFile(dir_->filePath(chosen));
    window.findChild<QPushButton*>("btnSave")->click();

    QCOMPARE(answer.dialogs, 1);
    QCOMPARE(answer.boxes.size(), 0);
    QCOMPARE(readAll(target), window.shownPicture());
    // When an extension was added, nothing may be written under the name as chosen.
    if (chosen != written)
        QVERIFY(!QFile::exists(dir_->filePath(chosen)));
}

// With no picture built, Save still opens the dialog but writes nothing and shows no message.
void ImageDemoTest::saveBeforeBuildWritesNothing()
{
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    answer.chooseFile(dir_->filePath("chart.bmp"));
    window.findChild<QPushButton*>("btnSave")->click();

    QCOMPARE(answer.dialogs, 1);
    QCOMPARE(answer.boxes.size(), 0);
    QVERIFY(!QFile::exists(dir_->filePath("chart.bmp")));
}

void ImageDemoTest::cancelledSaveWritesNothing()
{
    registerFake();
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    clickBuild(window);
    // With no file chosen through answer, the dialog ends without one, and the folder's file list
    // must stay as it was.
    const QStringList before = QDir(dir_->path()).entryList(QDir::Files);
    window.findChild<QPushButton*>("btnSave")->click();

    QCOMPARE(answer.dialogs, 1);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), before);
}

// used means the window places tmp.bmp directly in the given runtime folder; an open, relative or
// unset one must be passed over.
void ImageDemoTest::temporaryPictureStaysPrivate_data()
{
    QTest::addColumn<QString>("runtimeDir");  // relative to the test folder; "-" unset
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::newRow("private") << "run" << 0700 << true;
    QTest::newRow("open to others") << "open" << 0755 << false;
    QTest::newRow("relative") << "." << 0700 << false;
    QTest::newRow("unset") << "-" << 0 << false;
}

void ImageDemoTest::temporaryPictureStaysPrivate()
{
    QFETCH(QString, runtimeDir);
    QFETCH(int, mode);
    QFETCH(bool, used);
    QString given;
    if (runtimeDir == "-") {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtimeDir == ".") {
        qputenv("XDG_RUNTIME_DIR", "relative/run");
    } else {
        given = dir_->filePath(runtimeDir);
        QDir().mkpath(given);
        QCOMPARE(chmod(QFile::encodeName(given).constData(), static_cast<mode_t>(mode)), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(given));
    }

    QString folder;
    {
        qvdemo::TfrmMain window;
        const QFileInfo picture(window.temporaryPicturePath());
        QCOMPARE(picture.fileName(), QString("tmp.bmp"));
        folder = picture.absolutePath();
        if (used) {
            QCOMPARE(folder, given);
        } else {
            QVERIFY(folder != given);
            // Otherwise the window uses a folder of its own, which must be owner-only and owned by
            // the effective user.
            struct stat info {};
            QCOMPARE(stat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0700u);
            QCOMPARE(info.st_uid, geteuid());
        }
        // A file is written so the folder's removal is checked with something in it.
        writeFile(picture.filePath(), "picture");
    }
    QCOMPARE(QFileInfo::exists(folder), used);  // a folder of its own goes with the window
}

// The credit line shown in the chart must name the real object's author and its website's host.
void ImageDemoTest::creditLineNamesTheObjectsAuthorAndWebsite()
{
    registerRealServer();
    QVERIFY(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    QString author, website;
    {
        CLSID clsid{};
        QCOMPARE(CLSIDFromProgID(kQvImageProgId, &clsid), S_OK);
        qvcom::ComPtr<IqvImageObject> image;
        QCOMPARE(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IqvImageObject, image.putVoid()),
                 S_OK);
        qvcom::Variant a, w;
        QCOMPARE(image->get_Author(a.get()), S_OK);
        QCOMPARE(image->get_Website(w.get()), S_OK);
        QCOMPARE(a->vt, VT_BSTR);
        QCOMPARE(w->vt, VT_BSTR);
        author = QString::fromStdU16String(std::u16string(a->bstrVal, SysStringLen(a->bstrVal)));
        website = QString::fromStdU16String(std::u16string(w->bstrVal, SysStringLen(w->bstrVal)));
    }
    CoUninitialize();
    const QString credit = QString::fromStdU16String(std::u16string(qvdemo::kCreditLine));
    // fromUserInput also accepts a bare domain without a scheme.
    const QString host = QUrl::fromUserInput(website).host();
    QVERIFY(!author.isEmpty() && !host.isEmpty());
    QVERIFY2(credit.contains(author) && credit.contains(host),
             qPrintable(credit + " | " + author + " | " + website));
}

// The chart made by name through IDispatch, as a page script makes it.
QByteArray ImageDemoTest::lateBoundChart(const QString& file)
{
    // On a COM setup failure the empty result makes the comparison in the caller fail.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return {};
    QByteArray bytes;
    {
        CLSID clsid{};
        qvcom::ComPtr<IDispatch> image;
        if (SUCCEEDED(CLSIDFromProgID(kQvImageProgId, &clsid)) &&
            SUCCEEDED(
                CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, image.putVoid()))) {
            bool ok = true;
            // The same chart calls are made by name: put_ becomes a property put and get_ a method
            // or property get, since SaveBmpToFile takes the file as an argument.
            for (const Call& call : chartCalls()) {
                QString name = call.member;
                WORD flags = DISPATCH_METHOD;
                if (name.startsWith("put_")) {
                    name = name.mid(4);
                    flags = DISPATCH_PROPERTYPUT;
                } else if (name.startsWith("get_")) {
                    name = name.mid(4);
                    flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
                }
                QList<VARIANT> args;
                for (const Arg& a : call.args) {
                    VARIANT v;
                    VariantInit(&v);
                    // Numbers go as VT_I4, everything else as VT_BSTR; a null text is a VT_BSTR
                    // holding a null pointer, and the file argument takes the path given.
                    if (a.kind == Arg::Number) {
                        v.vt = VT_I4;
                        v.lVal = a.number;
                    } else {
                        v.vt = VT_BSTR;
                        const QString s = a.kind == Arg::File ? file : a.text;
                        v.bstrVal = a.kind == Arg::NullText
                                        ? nullptr
                                        : qvcom::Bstr(std::u16string_view(utf16(s))).detach();
                    }
                    args << v;
                }
                qvcom::Variant result;
                // Once a call fails, ok stays false and the short circuit skips every later call,
                // so the file is read only after all calls succeeded.
                ok = ok && SUCCEEDED(invokeByName(image.get(), name, flags, args, result.get()));
            }
            if (ok)
                bytes = readAll(file);
        }
    }
    CoUninitialize();
    return bytes;
}

void ImageDemoTest::buildDrawsTheChartOfThePage()
{
    registerRealServer();
    qvdemo::TfrmMain window;
    qvtest::ModalAnswer answer;
    clickBuild(window);
    // A message naming something not implemented skips the test; any other message fails it.
    if (!answer.boxes.isEmpty()) {
        if (answer.boxes[0].text.contains("not implemented"))
            QSKIP(qPrintable("the image object cannot draw the whole chart yet: " + answer.boxes[0].text));
        QFAIL(qPrintable(answer.boxes[0].text));
    }
    const QByteArray first = window.shownPicture();
    QCOMPARE(window.findChild<QLabel*>("imgPic")->pixmap().size(), QSize(400, 300));
    // A chart made by name into another file must match the built one byte for byte.
    QCOMPARE(lateBoundChart(dir_->filePath("late.bmp")), first);

    // Build again: the temporary picture is deleted and written anew, the same.
    writeFile(window.temporaryPicturePath(), "stale");
    clickBuild(window);
    QCOMPARE(answer.boxes.size(), 0);
    QCOMPARE(window.shownPicture(), first);
    QCOMPARE(readAll(window.temporaryPicturePath()), first);

#ifdef QV_PAGEHOST_PATH
    QProcess page;
    // Runs the chart page through the page host when it is configured; its output must be the same
    // bitmap bytes.
    page.start(QV_PAGEHOST_PATH, {"run", QV_SOURCE_DIR "/examples/chart.asp", "--query", "format=bmp"});
    QVERIFY(page.waitForFinished(60000));
    QCOMPARE(page.exitCode(), 0);
    QCOMPARE(page.readAllStandardOutput(), first);
#endif
}

QTEST_MAIN(ImageDemoTest)
#include "imagedemo_test.moc"

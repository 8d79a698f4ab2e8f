// The Err object.
#include "vbscript/err_object.h"

namespace vbscript {

namespace {

// Number is DISPID_VALUE, so reading Err on its own gives the number.
enum : DISPID { kNumber = DISPID_VALUE, kDescription = 1, kSource, kClear, kRaise, kHelpFile, kHelpContext };

}  // namespace

void ErrObject::set(const RuntimeError& e)
{
    number_ = e.number();
    // An error without a source of its own shows as a runtime error of the language.
    source_ = qvcom::utf8ToUtf16(e.source().empty() ? "VBScript runtime error" : e.source());
    description_ = qvcom::utf8ToUtf16(e.description());
}

void ErrObject::clear()
{
    // Clear leaves Number at 0 and both texts empty. The interpreter also calls it for both On
    // Error statements.
    number_ = 0;
    source_.clear();
    description_.clear();
}

RuntimeError raisedError(const std::vector<Value>& args)
{
    // Raise takes one to five arguments. Only the number, source and description are used; any
    // further arguments are accepted and dropped.
    if (args.empty() || args.size() > 5)
        throw RuntimeError(kWrongArgumentCount);
    const int number = toLong(args[0]);
    // Number 0 cannot be raised, since 0 is what Clear leaves to mean no error.
    if (number == 0)
        throw RuntimeError(kInvalidCall);
    const std::string source = args.size() > 1 && !args[1].isEmpty() ? toUtf8(args[1]) : "";
    std::string description = args.size() > 2 && !args[2].isEmpty() ? toUtf8(args[2]) : "";
    // A missing or empty description takes the standard text for the number. For example, Raise 13
    // with no description gets errorText(13); its empty source later becomes the runtime default
    // in set.
    if (description.empty())
        description = errorText(number);
    return RuntimeError(number, source, description);
}

const qvcom::DispatchTable& ErrObject::dispatchTable() const
{
    using qvcom::Arguments;
    using qvcom::member;
    static const qvcom::DispatchTable table(
        "Err",
        {
            member(
                kNumber, QV_PROPGET, "Number", 0, kAnyCount,
                +[](ErrObject& e, const Arguments&, VARIANT* result) {
                    giveResult(Value::longInt(e.number_), result);
                }),
            member(
                kNumber, QV_PROPPUT, "Number", 0, kAnyCount,
                +[](ErrObject& e, const Arguments& args, VARIANT*) { e.number_ = toLong(putValue(args)); }),
            member(
                kDescription, QV_PROPGET, "Description", 0, kAnyCount,
                +[](ErrObject& e, const Arguments&, VARIANT* result) {
                    giveResult(Value::string(e.description_), result);
                }),
            member(
                kDescription, QV_PROPPUT, "Description", 0, kAnyCount,
                +[](ErrObject& e, const Arguments& args, VARIANT*) {
                    e.description_ = toText(putValue(args));
                }),
            member(
                kSource, QV_PROPGET, "Source", 0, kAnyCount,
                +[](ErrObject& e, const Arguments&, VARIANT* result) {
                    giveResult(Value::string(e.source_), result);
                }),
            member(
                kSource, QV_PROPPUT, "Source", 0, kAnyCount,
                +[](ErrObject& e, const Arguments& args, VARIANT*) { e.source_ = toText(putValue(args)); }),
            member(
                kClear, QV_PROPGET, "Clear", 0, kAnyCount,
                +[](ErrObject& e, const Arguments&, VARIANT*) { e.clear(); }),
            member(
                kRaise, QV_PROPGET, "Raise", 0, kAnyCount,
                +[](ErrObject&, const Arguments& args, VARIANT*) {
                    // A Raise that arrives through the dispatch table builds the same error as the
                    // interpreter's direct path, and throws it out of the call.
                    std::vector<Value> values;
                    for (std::size_t i = 0; i < args.count(); ++i)
                        values.push_back(argument(args, i));
                    throw raisedError(values);
                }),
            member(
                kHelpFile, QV_PROPGET, "HelpFile", 0, kAnyCount,
                +[](ErrObject&, const Arguments&, VARIANT* result) {
                    // No help file is kept: HelpFile always reads empty and HelpContext always
                    // reads zero.
                    giveResult(Value::string(u""), result);
                }),
            member(
                kHelpContext, QV_PROPGET, "HelpContext", 0, kAnyCount,
                +[](ErrObject&, const Arguments&, VARIANT* result) {
                    giveResult(Value::longInt(0), result);
                }),
        });
    return table;
}

}  // namespace vbscript

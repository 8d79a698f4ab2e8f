// The Err object.
#include "vbscript/err_object.h"

namespace vbscript {

namespace {

enum : DISPID { kNumber = DISPID_VALUE, kDescription = 1, kSource, kClear, kRaise, kHelpFile, kHelpContext };

const MemberEntry kMembers[] = {
    {u"Number", kNumber}, {u"Description", kDescription}, {u"Source", kSource},
    {u"Clear", kClear},   {u"Raise", kRaise},             {u"HelpFile", kHelpFile},
    {u"HelpContext", kHelpContext},
};

}  // namespace

void ErrObject::set(const RuntimeError& e)
{
    number_ = e.number();
    source_ = qvcom::utf8ToUtf16(e.source().empty() ? "VBScript runtime error" : e.source());
    description_ = qvcom::utf8ToUtf16(e.description());
}

void ErrObject::clear()
{
    number_ = 0;
    source_.clear();
    description_.clear();
}

std::span<const MemberEntry> ErrObject::members() const
{
    return kMembers;
}

RuntimeError raisedError(const std::vector<Value>& args)
{
    if (args.empty() || args.size() > 5)
        throw RuntimeError(kWrongArgumentCount);
    const int number = toLong(args[0]);
    if (number == 0)
        throw RuntimeError(kInvalidCall);
    const std::string source = args.size() > 1 && !args[1].isEmpty() ? toUtf8(args[1]) : "";
    std::string description = args.size() > 2 && !args[2].isEmpty() ? toUtf8(args[2]) : "";
    if (description.empty())
        description = errorText(number);
    return RuntimeError(number, source, description);
}

Value ErrObject::call(DISPID member, WORD flags, const CallArguments& args)
{
    const bool put = isPutAccess(flags);
    switch (member) {
    case kNumber:
        if (put) {
            number_ = toLong(args.putValue());
            return Value();
        }
        return Value::longInt(number_);
    case kDescription:
        if (put) {
            description_ = toText(args.putValue());
            return Value();
        }
        return Value::string(description_);
    case kSource:
        if (put) {
            source_ = toText(args.putValue());
            return Value();
        }
        return Value::string(source_);
    case kClear:
        clear();
        return Value();
    case kRaise: {
        std::vector<Value> values;
        for (std::size_t i = 0; i < args.count(); ++i)
            values.push_back(args.value(i));
        throw raisedError(values);
    }
    case kHelpFile:
        return Value::string(u"");
    case kHelpContext:
        return Value::longInt(0);
    default:
        throw RuntimeError(kNoSuchMember);
    }
}

}  // namespace vbscript

// Internal to the projection module: PROJ's context and objects owned by unique_ptr, and a
// session that keeps PROJ's last error text instead of letting PROJ print it. The only header
// that includes proj.h; never include it from a public header.
#pragma once

#include <memory>
#include <proj.h>
#include <string>

namespace geodesy::detail {

struct ContextDeleter
{
    void operator()(PJ_CONTEXT* context) const noexcept { proj_context_destroy(context); }
};

struct ObjectDeleter
{
    void operator()(PJ* object) const noexcept { proj_destroy(object); }
};

using ContextHandle = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using ObjectHandle = std::unique_ptr<PJ, ObjectDeleter>;

// One PROJ context per session, so that sessions on different threads never share one. Not
// movable: the context's log function points at `last_message_`.
class ProjSession
{
public:
    ProjSession() : context_(proj_context_create())
    {
        if (context_) {
            proj_log_func(context_.get(), &last_message_, &keep_message);
            proj_log_level(context_.get(), PJ_LOG_ERROR);
        }
    }
    ProjSession(const ProjSession&) = delete;
    ProjSession& operator=(const ProjSession&) = delete;

    // The object PROJ makes of `text`; empty when it cannot, with the reason in failure().
    ObjectHandle create(const std::string& text)
    {
        if (!context_) {
            return ObjectHandle();
        }
        last_message_.clear();
        return ObjectHandle(proj_create(context_.get(), text.c_str()));
    }

    std::string failure() const
    {
        if (!context_) {
            return "PROJ cannot start";
        }
        if (!last_message_.empty()) {
            return last_message_;
        }
        const char* text = proj_context_errno_string(context_.get(), proj_context_errno(context_.get()));
        return text == nullptr ? "PROJ gives no reason" : text;
    }

private:
    static void keep_message(void* data, int level, const char* text)
    {
        if (level <= PJ_LOG_ERROR && text != nullptr) {
            *static_cast<std::string*>(data) = text;
        }
    }

    std::string last_message_; // declared first: it must outlive the context that writes to it
    ContextHandle context_;
};

} // namespace geodesy::detail

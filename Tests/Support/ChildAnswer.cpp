/*
 * Carries one string between processes with no length or terminator: the sender reduces the
 * outcome of a function, returned or thrown, to text, and the reader collects bytes until read
 * reports end of file or fails.
 */
#include "ChildAnswer.h"

#include <unistd.h>

#include <exception>

namespace ChildAnswer {

namespace {

std::string answerOf(const std::function<std::string()>& part)
{
    try {
        return part();
    } catch (const std::exception& exception) {
        return std::string("threw: ") + exception.what();
    } catch (...) {
        return "threw";
    }
}

void writeAll(int descriptor, const std::string& text)
{
    // A write may take only part of the text, so the next one starts at done; empty text writes
    // nothing.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(descriptor, text.data() + done, text.size() - done);
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

}  // namespace

void send(int descriptor, const std::function<std::string()>& part)
{
    writeAll(descriptor, answerOf(part));
}

std::string receive(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

}  // namespace ChildAnswer

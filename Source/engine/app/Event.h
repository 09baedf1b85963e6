#pragma once
// kj::Event: one queued unit of work that the game loop runs on the main thread.
namespace kj {

class Event {
public:
    virtual ~Event() = default;
    virtual void execute() = 0;

protected:
    Event() noexcept = default;
    Event(const Event&) noexcept = default;
    Event& operator=(const Event&) noexcept = default;
};

} // namespace kj

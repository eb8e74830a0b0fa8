// Preloaded into the real program (LD_PRELOAD) by the end-to-end tests, to
// give its palette known colours. It replaces the C library's rand():
//   QUORVEL3_RAND="N N ..."  the numbers rand() returns, in turn, from the
//                            first again once all are returned
// Without it, or with no numbers in it, rand() returns 0.
#include <cstdlib>
#include <vector>

namespace {

std::vector<int> NumbersFromEnvironment() {
    std::vector<int> numbers;
    const char* text = std::getenv("QUORVEL3_RAND");
    if (text == nullptr) return numbers;
    for (char* end = nullptr;; text = end) {
        const long number = std::strtol(text, &end, 0);
        if (end == text) break;
        numbers.push_back(int(number));
    }
    return numbers;
}

}  // namespace

// srand() is still the C library's, and changes nothing here.
extern "C" int rand() noexcept {
    static const std::vector<int> numbers = NumbersFromEnvironment();
    static std::size_t next = 0;
    if (numbers.empty()) return 0;
    const int number = numbers[next];
    next = (next + 1) % numbers.size();
    return number;
}

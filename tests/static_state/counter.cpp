// A counter that a run changes, inside a function: the static-state check must
// name it.
namespace sample {

long ClassifyLine(const char* line) {
    static long calls;
    ++calls;
    return line ? calls : 0;
}

}  // namespace sample

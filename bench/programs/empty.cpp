// Returns 0 at once, so a run costs only process start and end.
int main() {}

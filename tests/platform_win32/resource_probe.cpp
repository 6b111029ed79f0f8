// Carries the program's resources for the tests to read; never run.
int main() { return 0; }

// Links an area library whole, with only the libraries it declares: the
// layer check fails when any of its symbols is left undefined.
int main() { return 0; }

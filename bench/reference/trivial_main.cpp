// The reference for the start-up benchmark: a program that does nothing, linked
// with every library the client links, so that what it costs to start is the
// loader's share alone.
int main() { return 0; }

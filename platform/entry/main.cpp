// The program's entry: hands the command line to the start-up code.
int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}

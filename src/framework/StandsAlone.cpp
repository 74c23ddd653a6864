// Linked with every object of one framework library and only what that library may use: a unit that
// reaches a library above its own leaves a symbol undefined, and the build stops there.
int main() { return 0; }

// The MCP bridge that coding agents start; its loop arrives with the bridge itself.
int main() { return 0; }

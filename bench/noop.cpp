// What exec itself costs: a program that takes the same arguments and does
// nothing with them.
int main()
{
    return 0;
}

set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network SerialPort Charts PrintSupport Svg)
# Keep deprecated Qt API out of the code.
add_compile_definitions(QT_DISABLE_DEPRECATED_BEFORE=0x060400)

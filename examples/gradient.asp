<%@ LANGUAGE="JScript" %>
<%
// One gradient layout: gradient.asp?layout=1..12&from=RRGGBB&to=RRGGBB
var layout = parseInt(Request.QueryString("layout"), 10) || 1;
var from = Request.QueryString("from") || "#1F4E79";
var to = Request.QueryString("to") || "#F2C14E";
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = 160;
img.Height = 120;
img.SetGradientStyle(layout, from, to);
img.SetDrawText(6, 4, String(layout), 10, "Arial", 1, "#FFFFFF", "Transparence", 0);
img.SavePngToPage();
img.Close();
%>

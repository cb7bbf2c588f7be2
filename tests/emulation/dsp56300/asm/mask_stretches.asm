; Keeps its interrupts masked for stretches of some three million
; instructions and lowers the mask for a moment between them, taking one of
; what waits: the long interrupts at $20 and $22 count in R7 and return with
; the mask raised. While X:$11 bit 0 is set it keeps the mask raised for
; good.
	org	p:$0
	jmp	start
	nop
	org	p:$20
	jsr	taken
	org	p:$22
	jsr	taken
	org	p:$40
start	move	#0,r7
loop	ori	#$03,mr
	do	#3000,stretch
	rep	#1000
	nop
	nop
stretch
	jset	#0,x:$11,loop
	andi	#$fc,mr
	jmp	loop

taken	move	(r7)+
	bset	#8,ssl			; the mask raised on return
	bset	#9,ssl
	rti
